// The precompiled headers are made beside this otherwise empty file.
