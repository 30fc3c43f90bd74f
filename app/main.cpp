// Process entry point; the program's own start lives in the app module.
#include "app/entry.h"

int main()
{
    return wWinMain(nullptr, nullptr, L"", 1);
}
