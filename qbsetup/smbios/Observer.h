#ifndef QBSETUP_SMBIOS_OBSERVER_H
#define QBSETUP_SMBIOS_OBSERVER_H

#include <cstddef>
#include <list>

namespace observer
{
    class IObservable;

    class IObserver
    {
    public:
        virtual ~IObserver() {}
        // Called by the subject for every announcement; the argument is the
        // one handed to notify, passed on untouched.
        virtual void update(IObservable *subject, void *argument) = 0;
    };

    // A subject that announces changes to the observers attached to it. It
    // does not own them: an observer detaches itself before it goes away.
    class IObservable
    {
    public:
        IObservable() {}
        virtual ~IObservable() {}
        // An observer attached twice is told twice per announcement.
        virtual void attach(IObserver *o);
        // Removes every occurrence; an absent observer is no error.
        virtual void detach(IObserver *o);
        virtual void notify(void *argument);

        std::size_t observerCount() const { return observerList.size(); }

    protected:
        std::list<IObserver *> observerList;
    };
}

#endif
