// The yardstick for start-up: a C++ program that does nothing, built as the
// program is.
int main() {}
