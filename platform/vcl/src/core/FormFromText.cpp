// Reading the Text form (being written).
#include "vcl/FormFormat.h"

namespace vcl {

void ObjectTextToBinary(TStream&, TStream&, TFormLineMap*) { throw EReadError("ObjectTextToBinary is not available yet"); }

}  // namespace vcl
