// Text that grows by many short pieces: a document gains a few hundred
// bytes per device in a dozen or more appends, and each append to a
// std::string is a call with its own capacity check. Here an append of a
// literal is a few moves, and a writer that knows an upper bound of what
// comes next can ask for the room once and write into it.
#ifndef KESTRUN_TEXT_BUFFER_H
#define KESTRUN_TEXT_BUFFER_H

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

class TextBuffer {
public:
    explicit TextBuffer(size_t capacity = 256)
        : m_data(new char[capacity > 0 ? capacity : 1]), m_size(0), m_capacity(capacity > 0 ? capacity : 1)
    {
    }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    const char* data() const { return m_data.get(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear() { m_size = 0; }
    // Keeps the first n bytes (all when there are fewer).
    void truncate(size_t n)
    {
        if (n < m_size)
            m_size = n;
    }

    // Room for n more bytes at the end; write them, then commit how many
    // were written. The pointer holds until the next append or room.
    char* room(size_t n)
    {
        if (m_capacity - m_size < n)
            grow(n);
        return m_data.get() + m_size;
    }
    void commit(size_t n) { m_size += n; }

    void append(const char* text, size_t n)
    {
        std::memcpy(room(n), text, n);
        m_size += n;
    }
    // A literal: its length is known where it is written.
    template <size_t N>
    void append(const char (&literal)[N])
    {
        append(literal, N - 1);
    }
    void append(const std::string& text) { append(text.data(), text.size()); }
    void append(char c)
    {
        *room(1) = c;
        ++m_size;
    }
    // A text whose length is not known here.
    void appendText(const char* text) { append(text, std::strlen(text)); }

    std::string str() const { return std::string(m_data.get(), m_size); }

private:
    void grow(size_t n)
    {
        size_t capacity = m_capacity * 2;
        if (capacity - m_size < n)
            capacity = m_size + n;
        std::unique_ptr<char[]> data(new char[capacity]);
        std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    size_t m_size;
    size_t m_capacity;
};

#endif
