// Process entry point; the program's own start lives in the app module.
int main()
{
    return 0;
}
