// The cheapest C++ program this toolchain makes: it links nothing beyond the C library.
int main() { return 0; }
