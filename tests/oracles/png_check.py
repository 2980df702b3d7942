"""Prints "WIDTH HEIGHT COLOURS" of a PNG file as matplotlib decodes it
(COLOURS: the number of distinct pixel values)."""
import sys

import matplotlib.image
import numpy as np

pixels = matplotlib.image.imread(sys.argv[1])
colours = np.unique(pixels.reshape(-1, pixels.shape[-1]), axis=0)
print(pixels.shape[1], pixels.shape[0], len(colours))
