// Gives a layer with no sources yet, and the joined library, a translation unit of their own.
