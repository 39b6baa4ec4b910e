// Compiled as a source of one layer, including the one header its build
// names: whether that compiles is what the layer rule says.
#include LAYER_PROBE_HEADER
