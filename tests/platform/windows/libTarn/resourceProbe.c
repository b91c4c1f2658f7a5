/* A tiny library the start-up test carries as a resource of its executable:
   loading it from the resource must give a working module. */
__declspec(dllexport) int resourceProbeAnswer(void) {
    return 4242;
}
