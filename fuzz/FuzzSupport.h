#pragma once
// What every fuzz target shares: a check that stops the run with a message when a property fails (so that
// libFuzzer keeps the input as a finding), and a reader that cuts the fuzzer's bytes into the parts of an
// input (numbers, lengths, texts).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Stops the run when a property does not hold; the message says which.
#define FUZZ_CHECK(condition, what)                                                                                    \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property failed: %s (%s, %s:%d)\n", what, #condition, __FILE__, __LINE__);           \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

// Hands out the fuzzer's bytes front to back; gives zeros and empty texts once they are used up.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_pos >= m_size; }

    std::uint8_t byte() { return empty() ? 0 : m_data[m_pos++]; }

    // A number from 0 to `limit` - 1 (limit > 0).
    unsigned below(unsigned limit)
    {
        const unsigned value = unsigned(byte()) | unsigned(byte()) << 8;
        return value % limit;
    }

    // Up to `maxSize` bytes: a length byte pair, then that many bytes (fewer when the input ends).
    QByteArray bytes(unsigned maxSize)
    {
        const std::size_t wanted = below(maxSize + 1);
        const std::size_t size = wanted < m_size - qMin(m_pos, m_size) ? wanted : m_size - qMin(m_pos, m_size);
        const QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(size));
        m_pos += size;
        return out;
    }

    // Everything not yet handed out.
    QByteArray rest()
    {
        const std::size_t from = qMin(m_pos, m_size);
        m_pos = m_size;
        return QByteArray(reinterpret_cast<const char *>(m_data + from), qsizetype(m_size - from));
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Device text is 8-bit: every byte one character, as the component reads datagrams.
inline QString deviceText(const std::uint8_t *data, std::size_t size)
{
    return QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
}
