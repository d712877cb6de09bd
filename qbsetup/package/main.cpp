// Stand-in for the qbsetup program's main: it links the package library
// and exports the entry functions as the program will, and does nothing
// else yet.
int main() { return 0; }
