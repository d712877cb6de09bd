#include "FWKWrapper.h"

int main(int argc, char** argv)
{
    FWKWrapper* wrapper = new FWKWrapper;
    wrapper->runFwk(argc, argv);
    const int rc = wrapper->getRC();
    delete wrapper;
    return rc;
}
