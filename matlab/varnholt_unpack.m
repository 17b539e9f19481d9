%VARNHOLT_UNPACK  placeholder
