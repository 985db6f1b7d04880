#!/usr/bin/env python3
"""Turns Google Benchmark JSON runs of tessarine_bench into bench/RESULTS.md
and bench/throughput.png.

Benchmarks are named BM_<Row>_<Side>[/<parameter>...], where <Side> is
Export (the library), CryptoPP or Getrandom (the raw recipe the export
wraps) or OpenSSL (the peer). The report pairs the three sides of each row,
takes the median of the repetitions and checks the frame's targets.

    bench_report.py OUTPUT_DIR RESULTS_JSON...
"""
import json
import os
import platform
import re
import subprocess
import sys
from collections import defaultdict

RAW_SIDES = ("CryptoPP", "Getrandom")
NAME = re.compile(r"^BM_(?P<row>[A-Za-z0-9]+)_(?P<side>Export|CryptoPP|Getrandom|OpenSSL)(?P<params>/.*)?$")
TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# Rows in report order: title, family.
ROWS = {
    "AesGcmEncrypt": ("AES-256-GCM encrypt", "AES"),
    "AesGcmDecrypt": ("AES-256-GCM decrypt", "AES"),
    "AesCtrEncrypt": ("AES-256-CTR encrypt", "AES"),
    "AesEcbEncrypt": ("AES-256-ECB encrypt", "AES"),
    "Sha256": ("SHA-256", "Hashes"),
    "Sha512": ("SHA-512", "Hashes"),
    "HmacSha256": ("HMAC-SHA-256", "Hashes"),
    "Pbkdf2": ("PBKDF2-HMAC-SHA-256, 10,000 iterations", "Hashes"),
    "RsaGenerate": ("RSA key generation", "RSA"),
    "RsaSign": ("RSA PSS-SHA-256 sign", "RSA"),
    "RsaVerify": ("RSA PSS-SHA-256 verify", "RSA"),
    "RsaEncrypt": ("RSA OAEP-SHA-1 encrypt", "RSA"),
    "RsaDecrypt": ("RSA OAEP-SHA-1 decrypt", "RSA"),
    "Rand": ("cryptoImpl_rand, 32 bytes", "Random"),
    "LoadToReady": ("load to ready", "Start-up"),
    "Reinitialize": ("cryptoImpl_shutdown + cryptoImpl_initialize", "Start-up"),
}
CHART_ROWS = ["AesGcmEncrypt", "AesGcmDecrypt", "AesCtrEncrypt", "AesEcbEncrypt", "Sha256", "Sha512", "HmacSha256"]
SIZED_FAMILIES = {"AES", "Hashes"}


def parse_params(params):
    """'/1024/iterations:1/repeats:5' -> (1024, threads)"""
    value, threads = None, 1
    for part in (params or "").split("/"):
        if not part or part in ("real_time", "manual_time") or part.startswith(("iterations:", "repeats:", "min_time:")):
            continue
        if part.startswith("threads:"):
            threads = int(part.split(":")[1])
        else:
            value = int(part)
    return value, threads


def load(paths):
    """The first run's context and the medians of all runs."""
    runs = []
    for path in paths:
        with open(path) as f:
            runs.append(json.load(f))
    medians = {}
    for b in (b for run in runs for b in run["benchmarks"]):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):
            continue
        m = NAME.match(b["run_name"])
        if not m:
            continue
        value, threads = parse_params(m.group("params"))
        side = "Raw" if m.group("side") in RAW_SIDES else m.group("side")
        medians[(m.group("row"), value, threads, side)] = b["real_time"] * TO_NS[b["time_unit"]]
    return runs[0]["context"], medians


def size_text(row, value):
    if value is None:
        return ""
    if ROWS[row][1] == "RSA":
        return f"{value} bits"
    for unit, scale in (("MiB", 1 << 20), ("KiB", 1 << 10)):
        if value >= scale and value % scale == 0:
            return f"{value // scale} {unit}"
    return f"{value} B"


def time_text(ns):
    if ns is None:
        return "—"
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("µs", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def ratio_text(a, b):
    return "—" if a is None or b is None else f"{a / b:.2f}x"


def target_for(row, value, smallest):
    """The export/raw ratio the frame must stay within, or None."""
    if row == "Rand":
        return 1.15
    if row == "LoadToReady":
        return 1.45
    if row == "Reinitialize":
        return None
    if ROWS[row][1] in SIZED_FAMILIES and value is not None and value == smallest:
        return 1.25
    return 1.10


def command_output(*command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def package_version(name):
    return command_output("dpkg-query", "-W", "-f=${Version}", name)


def machine_lines(context):
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            model = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    memory = "unknown"
    try:
        with open("/proc/meminfo") as f:
            kib = int(next(line.split()[1] for line in f if line.startswith("MemTotal")))
            memory = f"{kib / (1 << 20):.0f} GiB"
    except (OSError, StopIteration, ValueError):
        pass
    caches = ", ".join(f"L{c['level']} {c['type'].lower()} {c['size'] // 1024} KiB" for c in context.get("caches", []))
    return [
        f"- Date: {context.get('date', 'unknown')}",
        f"- CPU: {model}, {context.get('num_cpus')} logical CPUs at {context.get('mhz_per_cpu')} MHz ({caches})",
        f"- Memory: {memory}; load average at the start: "
        + ", ".join(f"{x:.2f}" for x in context.get("load_avg", [])),
        f"- System: {platform.system()} {platform.release()}; {command_output('g++', '--version').splitlines()[0]}",
        f"- Crypto++ {package_version('libcrypto++-dev')}, OpenSSL {package_version('libssl-dev')}, "
        f"Google Benchmark {package_version('libbenchmark-dev')} (Debian packages)",
    ]


def build_rows(medians):
    """Per row, the (value, threads) points in order with their three sides."""
    points = defaultdict(set)
    for row, value, threads, _ in medians:
        points[row].add((value, threads))
    table = []
    for row in ROWS:
        if row not in points:
            continue
        ordered = sorted(points[row], key=lambda p: (p[1], p[0] or 0))
        smallest = min((v for v, _ in ordered if v is not None), default=None)
        for value, threads in ordered:
            get = lambda side: medians.get((row, value, threads, side))
            table.append((row, value, threads, smallest, get("Export"), get("Raw"), get("OpenSSL")))
    return table


def check_targets(table, medians):
    """(description, ratio, bound text, met) for every target."""
    checks = []
    for row, value, threads, smallest, export, raw, _ in table:
        if row == "Rand" and threads != 1:
            continue
        target = target_for(row, value, smallest)
        if target is None or export is None or raw is None:
            continue
        label = f"{ROWS[row][0]} {size_text(row, value)}".strip()
        versus = "RSA-3072 known-answer signature" if row == "LoadToReady" else "raw"
        checks.append((f"{label}: export / {versus}", export / raw, f"≤ {target:.2f}x", export / raw <= target))
    one, eight = medians.get(("Rand", None, 1, "Export")), medians.get(("Rand", None, 8, "Export"))
    if one and eight:
        checks.append(("cryptoImpl_rand: 8-thread rate / 1-thread rate", one / eight, "≥ 7.00x", one / eight >= 7.0))
    return checks


def write_markdown(path, context, table, checks, chart_name):
    lines = [
        "# Benchmark results",
        "",
        "Written by `scripts/bench.sh` (Google Benchmark, `bench/`); do not edit by hand. Each row runs three sides "
        "in one run: the library's export, the raw recipe the export wraps (the same Crypto++ classes and pipeline "
        "with nothing around them, writing into buffers made once; where the export draws random bytes, the raw side "
        "makes one bare `getrandom` call for them) and OpenSSL's EVP equivalent. Times are medians of the "
        "repetitions; a ratio above 1 means the export is slower.",
        "",
        "## Machine",
        "",
        *machine_lines(context),
        "",
        "## Targets",
        "",
        "| Check | Ratio | Target | Met |",
        "|---|---:|---:|:---:|",
    ]
    for description, ratio, bound, met in checks:
        lines.append(f"| {description} | {ratio:.2f}x | {bound} | {'yes' if met else '**no**'} |")
    missed = [c for c in checks if not c[3]]
    lines += ["", f"{len(checks) - len(missed)} of {len(checks)} targets met.", ""]

    family = None
    for row, value, threads, _, export, raw, openssl in table:
        if ROWS[row][1] != family:
            family = ROWS[row][1]
            raw_title = "raw (getrandom / Crypto++)" if family in ("Random",) else "raw Crypto++"
            lines += ["", f"## {family}", "",
                      f"| Operation | Size | Export | {raw_title} | OpenSSL | Export / raw | Export / OpenSSL |",
                      "|---|---|---:|---:|---:|---:|---:|"]
        size = size_text(row, value) if threads == 1 else f"{threads} threads"
        if row == "Rand" and threads == 1:
            size = "1 thread"
        lines.append(f"| {ROWS[row][0]} | {size} | {time_text(export)} | {time_text(raw)} | {time_text(openssl)} | "
                     f"{ratio_text(export, raw)} | {ratio_text(export, openssl)} |")
    lines += [
        "",
        "Random rows give the wall-clock time per call over all threads (the pool sized to one generator per "
        "thread). The load-to-ready raw side is the RSA-3072 known-answer signature alone; the shutdown + initialise "
        "raw side is the Crypto++ work of all nine power-up tests. OpenSSL has no equivalent of either. The load is "
        "timed by `bench/load_probe.c` in a fresh process each time (the library carries its own Crypto++; nothing is loaded ahead), and the start-up rows "
        "run after the others, on their own.",
        "",
        "## Throughput by message size",
        "",
        f"![Throughput of the AES and hash rows by message size]({chart_name})",
        "",
    ]
    with open(path, "w") as f:
        f.write("\n".join(lines))


def write_chart(path, medians):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(2, 4, figsize=(16, 7.5))
    styles = {"Export": ("tessarine export", "-o"), "Raw": ("raw Crypto++", "--s"), "OpenSSL": ("OpenSSL EVP", ":^")}
    for ax, row in zip(axes.flat, CHART_ROWS):
        for side, (label, style) in styles.items():
            points = sorted((v, ns) for (r, v, t, s), ns in medians.items() if r == row and s == side and t == 1)
            if points:
                sizes = [v for v, _ in points]
                ax.plot(sizes, [v / ns * 1e9 / (1 << 20) for v, ns in points], style, label=label)
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        ax.set_title(ROWS[row][0])
        ax.set_xlabel("message size (bytes)")
        ax.set_ylabel("MiB/s")
        ax.grid(True, which="both", alpha=0.3)
    axes.flat[-1].axis("off")
    handles, labels = axes.flat[0].get_legend_handles_labels()
    axes.flat[-1].legend(handles, labels, loc="center")
    fig.tight_layout()
    fig.savefig(path, dpi=100)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    output = sys.argv[1]
    context, medians = load(sys.argv[2:])
    table = build_rows(medians)
    checks = check_targets(table, medians)
    chart = "throughput.png"
    write_chart(os.path.join(output, chart), medians)
    write_markdown(os.path.join(output, "RESULTS.md"), context, table, checks, chart)
    for description, ratio, bound, met in checks:
        if not met:
            print(f"target missed: {description} {ratio:.2f}x (target {bound})")


if __name__ == "__main__":
    main()
