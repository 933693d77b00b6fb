/*
 * Stands for the C runtime DLL that a Windows JVM library imports and that its Java home ships
 * in the bin directory, beside java.exe, where no search for the JVM library's imports looks.
 */
__declspec(dllexport) int jvmRuntimeVersion(void)
{
    return 140;
}
