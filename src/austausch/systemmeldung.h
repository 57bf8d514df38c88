#pragma once

#include <string>

// The system's reason for a failed file operation, in German; the system's own (English) text
// follows in brackets for errors that have no German wording here.
std::string systemMeldung(int fehler);
