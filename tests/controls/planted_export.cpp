// A second exported function, planted next to the library's own code: a
// non-static function with default visibility, as a file built without
// hidden visibility or a static archive would bring in. Only the version
// script keeps it out of the dynamic symbol table.
extern "C" __attribute__((visibility("default"))) int orvane_planted_export() { return 1; }
