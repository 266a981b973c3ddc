// Stand-in for the blocking test until the core-backed routines are in; removed with them.
#include "common/builders.h"
QCoro::Task<> shouldBeBlocked(QPointer<Observable<bool>>, RemoteBlock::Test) { co_return; }
