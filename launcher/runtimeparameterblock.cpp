#include "runtimeparameters.h"

// The deployment tool finds this block by its marker in the executable file and writes the
// parameters over it. The marker is the array's initialiser, so that its bytes exist once in
// the image and nowhere else; the array has external linkage at file scope, which keeps a
// second copy of it out of the debug information.
extern const char RuntimeParameterBlock[RuntimeParameterBlockSize];
const char RuntimeParameterBlock[RuntimeParameterBlockSize] = "KORVANE_LAUNCHER!";

// The block is read only through this address. Reading a volatile object yields a value the
// compiler cannot know, so no read of the block can be folded into the code from its
// initialiser at any optimisation level, link-time optimisation included: every read is a
// read of the bytes that the file holds.
static const char *const volatile runtimeParameterBlockAddress = RuntimeParameterBlock;

RuntimeParametersOutcome loadRuntimeParameters()
{
    return decodeRuntimeParameters(
            QByteArrayView(runtimeParameterBlockAddress, RuntimeParameterBlockSize));
}
