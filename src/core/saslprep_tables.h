#pragma once
// The Unicode 3.2 tables SASLprep uses (saslprep_tables.cpp, made by scripts/saslprep_tables.py),
// each a sorted list of inclusive ranges of code points.

namespace saslprep {
struct CodeRange {
    char32_t first, last;
};
extern const CodeRange kNonAsciiSpace[];
extern const int kNonAsciiSpaceSize;
extern const CodeRange kMappedToNothing[];
extern const int kMappedToNothingSize;
extern const CodeRange kProhibited[];
extern const int kProhibitedSize;
extern const CodeRange kUnassigned[];
extern const int kUnassignedSize;
extern const CodeRange kRandALCat[];
extern const int kRandALCatSize;
extern const CodeRange kLCat[];
extern const int kLCatSize;
} // namespace saslprep
