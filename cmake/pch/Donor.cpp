// The one file of a precompiled header's donor target.
