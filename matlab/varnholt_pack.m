%VARNHOLT_PACK  placeholder
