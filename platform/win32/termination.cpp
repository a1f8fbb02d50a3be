// A GUI program gets no console signals: see platform/termination.h.
#include "platform/termination.h"

void TerminationSignalsInstall() {}

void TerminationSignalsRestore() {}

int32_t TerminationRequestTake() { return 0; }
