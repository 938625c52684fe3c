// Folders of the browser module's in-memory file system that find a name in
// constant time, however many files they hold (indexed_folders.cpp).
#pragma once

// Makes the folder `path` (its parent must exist) as one of them; false
// when it cannot, for instance when it exists.
bool MakeIndexedFolder(const char* path);
