// Loaded as "libcrypto.so" (its soname) for civetweb, which looks up OpenSSL
// 1.1's names there: all of them are in libcrypto.so.3, which this library
// needs, so it defines none itself.
