#include "runtimeparameters.h"

#include <array>

using BlockBytes = std::array<char, ParameterBlock::Size>;

// The marker, then zero bytes to the end of the block.
static constexpr BlockBytes unwrittenBlock()
{
    BlockBytes bytes{};
    for (qsizetype i = 0; i < ParameterBlock::MarkerSize; ++i)
        bytes[size_t(i)] = ParameterBlock::Marker[i];
    return bytes;
}

// The deployment tool finds this block by its marker in the executable file and writes the
// parameters over it. The block is a constant initialised at compile time, so that the
// marker's bytes exist once in the image and nowhere else; the array has external linkage at
// file scope, which keeps a second copy of it out of the debug information.
extern const BlockBytes RuntimeParameterBlock;
const BlockBytes RuntimeParameterBlock = unwrittenBlock();

// The block is read only through this address. Reading a volatile object yields a value the
// compiler cannot know, so no read of the block can be folded into the code from its
// initialiser at any optimisation level, link-time optimisation included: every read is a
// read of the bytes that the file holds.
static const char *const volatile runtimeParameterBlockAddress = RuntimeParameterBlock.data();

RuntimeParametersOutcome loadRuntimeParameters()
{
    return decodeRuntimeParameters(
            QByteArrayView(runtimeParameterBlockAddress, ParameterBlock::Size));
}
