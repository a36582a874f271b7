// The C++ runtime and its threads, so that their DLLs must be found and shipped.
#include <windows.h>

#include <iostream>
#include <thread>

int main()
{
    unsigned codePage = 0;
    std::thread([&codePage] { codePage = GetACP(); }).join();
    std::cout << codePage << "\n";
}
