// Writes through a null pointer: the process must end with a non-zero status.
int main() {
    volatile int* volatile target = nullptr;
    *target = 1;
    return 0;
}
