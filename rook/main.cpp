// Placeholder until the reference tool lands.
int main() { return 2; }
