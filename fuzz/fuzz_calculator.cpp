// The calculator of expression formulas: any text is evaluated or refused with a message.
#include "FuzzSupport.h"

#include "common/Namespaces.h"
#include "convert/ConvertError.h"
#include "convert/TCalculator.h"

using namespace tess::all;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString expression = QString::fromUtf8(fuzz::Bytes(data, size));
    for (const int decimals : {10, 2}) {
        TCalculator calculator;
        calculator.setPrecision(decimals);
        try {
            (void)calculator.Calculate(expression);
        } catch (const ConvertError&) {
        }
    }
    return 0;
}
