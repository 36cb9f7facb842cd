// Built by seam_check.sh with the walk layer's include folders: the substitute's scene is not
// there, so this must not build.
#include "sdk/substitute/scene/scene.h"

int SeamProbe() { return 0; }
