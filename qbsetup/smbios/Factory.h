// Process-wide factory singletons with a mode and two sets of named
// parameters. An area factory X derives virtually from IFactory;
// TFactory<X> implements the common part once and keeps X's singleton slot;
// the concrete factory derives from TFactory<X>.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace factory {

class IFactory {
public:
    IFactory() {}
    virtual ~IFactory() {}
    virtual void setParameter(const std::string& name, const std::string& value) = 0;
    virtual void setParameter(const std::string& name, uint32_t value) = 0;
    virtual void setMode(int32_t mode) = 0;
    virtual void reset() = 0;
    virtual std::string getParameterString(const std::string& name) = 0;
    virtual uint32_t getParameterNum(const std::string& name) = 0;
    virtual int32_t getMode() = 0;
};

template <class X>
class TFactory : public X {
public:
    TFactory() {}
    TFactory(const TFactory&) = delete;
    TFactory& operator=(const TFactory&) = delete;

    ~TFactory() override {
        TFactory* held = _instance;
        _instance = nullptr;
        if (held != nullptr && held != this)
            delete held;
        numberParameters.clear();
        stringParameters.clear();
    }

    void setParameter(const std::string& name, const std::string& value) override {
        stringParameters[name] = value;
    }
    void setParameter(const std::string& name, uint32_t value) override {
        numberParameters[name] = value;
    }
    void setMode(int32_t newMode) override { mode = newMode; }

    // Deletes the singleton of this factory type; the slot is emptied before
    // the delete so the destructor finds nothing left to do.
    void reset() override {
        TFactory* held = _instance;
        _instance = nullptr;
        delete held;
    }

    // A name never set reads as empty (0) and is entered with that value.
    std::string getParameterString(const std::string& name) override {
        return stringParameters[name];
    }
    uint32_t getParameterNum(const std::string& name) override {
        return numberParameters[name];
    }
    int32_t getMode() override { return mode; }

    // The singleton slot of this factory type; the slot owns its factory.
    static TFactory* _instance;

    // The accessor pattern of every area factory: make the concrete factory
    // on first use. A throwing constructor leaves the slot empty.
    template <class Impl>
    static Impl* singleton() {
        if (_instance == nullptr)
            _instance = new Impl();
        return static_cast<Impl*>(_instance);
    }

private:
    int32_t mode = 0;
    std::map<std::string, std::string> stringParameters;
    std::map<std::string, uint32_t> numberParameters;
};

template <class X>
TFactory<X>* TFactory<X>::_instance = nullptr;

}  // namespace factory
