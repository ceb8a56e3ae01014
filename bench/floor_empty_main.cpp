// The start-up floor: what any program built like the test program pays
// before its first line of code runs.
int main() { return 0; }
