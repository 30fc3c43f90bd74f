// A module without sources yet still builds as a library.
