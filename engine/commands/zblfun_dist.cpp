/*
 * Runs fourteen probability commands through one shared routine. Each public handler only supplies
 * its message prefix, parameter count, kernel and command name; Law then checks the arguments,
 * applies the kernel through DistributionOf and names the result. Adding a command therefore means
 * one more such call, with a parameter count that agrees with what the kernel reads.
 */
#include "zblfun_dist.h"

#include "distarray.h"
#include "distributions.h"
#include "handler.h"
#include "xreal.h"

namespace zbl {

namespace {

// One command: the handler's name (its messages), the number of parameters,
// the layer kernel and the command's name (the operation's texts and the
// result's name).
ZblObject* Law(Liste<ZblObject*>* list, const char* prefix, int params, LayerKernel kernel,
               const char* name) {
    CommandArgs args(list, prefix);
    // The points come on top of the parameters, so a law with two parameters needs exactly three
    // arguments.
    if (!args.Count(params + 1)) return nullptr;
    const ZblReal<double>* x = args.Numeric(0);
    if (x == nullptr) return nullptr;
    const ZblReal<double>* a = nullptr;
    const ZblReal<double>* b = nullptr;
    // For params 0 neither fetch runs, and a and b reach DistributionOf as null.
    if (params >= 1 && (a = args.Numeric(1)) == nullptr) return nullptr;
    if (params >= 2 && (b = args.Numeric(2)) == nullptr) return nullptr;
    return FinishNumeric(DistributionOf(*x, a, b, kernel, name), name);
}

}  // namespace

ZblObject* xaPdfn(Liste<ZblObject*>* args) {
    return Law(args, "xaPdfn", 0, OnLayer<MatPdfn>, "pdfn");
}
ZblObject* xaPdft(Liste<ZblObject*>* args) {
    return Law(args, "xaPdft", 1, OnLayer<MatPdft>, "pdft");
}
ZblObject* xaPdfc(Liste<ZblObject*>* args) {
    return Law(args, "xaPdfc", 1, OnLayer<MatPdfc>, "pdfc");
}
ZblObject* xaPdff(Liste<ZblObject*>* args) {
    return Law(args, "xaPdff", 2, OnLayer<MatPdff>, "pdff");
}
ZblObject* xaPdfb(Liste<ZblObject*>* args) {
    return Law(args, "xaPdfb", 2, OnLayer<MatPdfb>, "pdfb");
}
ZblObject* xaCdfn(Liste<ZblObject*>* args) {
    return Law(args, "xaCdfn", 0, OnLayer<MatCdfn>, "cdfn");
}
ZblObject* xaCdft(Liste<ZblObject*>* args) {
    return Law(args, "xaCdft", 1, OnLayer<MatCdft>, "cdft");
}
ZblObject* xaCdfc(Liste<ZblObject*>* args) {
    return Law(args, "xaCdfc", 1, OnLayer<MatCdfc>, "cdfc");
}
ZblObject* xaCdff(Liste<ZblObject*>* args) {
    return Law(args, "xaCdff", 2, OnLayer<MatCdff>, "cdff");
}
ZblObject* xaCdfb(Liste<ZblObject*>* args) {
    return Law(args, "xaCdfb", 2, OnLayer<MatCdfb>, "cdfb");
}
ZblObject* xaQfn(Liste<ZblObject*>* args) {
    return Law(args, "xaQfn", 0, OnLayer<MatQfn>, "qfn");
}
ZblObject* xaQft(Liste<ZblObject*>* args) {
    return Law(args, "xaQft", 1, OnLayer<MatQft>, "qft");
}
ZblObject* xaQfc(Liste<ZblObject*>* args) {
    return Law(args, "xaQfc", 1, OnLayer<MatQfc>, "qfc");
}
// The 2 is what makes Law fetch b; with 1 a three-argument call would be refused and the kernel
// would get no second parameter.
ZblObject* xaQff(Liste<ZblObject*>* args) {
    return Law(args, "xaQff", 2, OnLayer<MatQff>, "qff");
}

}  // namespace zbl
