// The console's entry: called by the start page once admin.htm is loaded.
