/*
 * Keeps raw observer pointers in one list and calls update on them in the order they were
 * attached.
 */
#include "qbsetup/smbios/Observer.h"

namespace observer
{
    void IObservable::attach(IObserver *o)
    {
        observerList.push_back(o);
    }

    void IObservable::detach(IObserver *o)
    {
        observerList.remove(o);
    }

    void IObservable::notify(void *argument)
    {
        for (IObserver *o : observerList)
            o->update(this, argument);
    }
}
