// The cheapest C++ process this toolchain makes: the anchor for the cost of the entry.
int main() { return 0; }
