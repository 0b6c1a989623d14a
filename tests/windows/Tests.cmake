# Tests of the Windows build that need more than a test executable under Wine: filled in below.
