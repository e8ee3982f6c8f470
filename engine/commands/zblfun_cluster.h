// Handlers of the cluster-analysis and tree commands: distance, kmeans,
// agglom, tree and cartsplit.
//
//   distance(x [, metric [, w]])    "distance", n x n; metric names without
//                                   regard to case (EUCLID, L2, L1, MAXIMUM,
//                                   COSINE, CHISQUARE, CENTROID, TANIMOTO,
//                                   MATCHING)
//   kmeans(x, b [, r [, w [, m]]])  "kmeans" with "g", "c", "v", "s"
//   agglom(x, method, k [, opt])    "agglom" with "p", "t", "g", "pd", "d"
//   tree(code, c [, options])       "tree" with "points", "index"
//   cartsplit(x, y, t [, opt])      "cs" with "val", "vec", "mean", "ssr",
//                                   "nelem", "endpoint"
// Argument kinds are tested first (kmeans and agglom from the last argument
// down), then the methods of clusterarray.h test shapes and values.
#pragma once

#include "liste.h"

namespace zbl {

class ZblObject;

ZblObject* xaDistance(Liste<ZblObject*>* args);
ZblObject* xaKmeans(Liste<ZblObject*>* args);
ZblObject* xaAgglom(Liste<ZblObject*>* args);
ZblObject* xaTree(Liste<ZblObject*>* args);
ZblObject* xaCartSplit(Liste<ZblObject*>* args);

}  // namespace zbl
