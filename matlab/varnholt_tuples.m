%VARNHOLT_TUPLES  placeholder
