#pragma once
// VArray: a growable array of plain values or pointers. Elements are held by value and moved
// bitwise; an array of pointers only lends them and never deletes what they point to.
//
// Growth: whenever room for n elements is needed and fewer are allocated, the storage becomes
// n + n/4 + 4 places. Places past the count are not initialised for scalars and pointers
// (class elements such as ZPoint are default-constructed).
//
// Indices are checked against the count; a negative index, or an index that would overflow,
// never reads or writes outside the storage: the accessors then hand back a scratch element
// that belongs to no array, and the changing operations refuse.
#include <climits>
#include <cstdint>
#include <cstring>

#include "../foundation/ZExport.h"

template <class T>
class Z_API VArray {
public:
    explicit VArray(int initial = 1) : count(0), allocated(0), data(nullptr) {
        if (initial > 0) MakeSize(Grown(initial));
    }
    VArray(const VArray<T>& other) : count(0), allocated(0), data(nullptr) { CopyFrom(other); }
    explicit VArray(const VArray<T>* other) : count(0), allocated(0), data(nullptr) {
        if (other) CopyFrom(*other);
    }
    VArray<T>& operator=(const VArray<T>& other) {
        if (this != &other) {
            count = 0;
            CopyFrom(other);
        }
        return *this;
    }
    virtual ~VArray() { MakeSize(0); }

    int Count() const { return count; }
    int Size() const { return allocated; }
    operator T*() { return data; }
    operator const T*() const { return data; }

    // Reallocates to n + n/4 + 4 places when fewer than n are allocated; the count is unchanged.
    void EnsureSize(int n) {
        if (allocated < n) MakeSize(Grown(n));
    }
    // Storage for exactly n elements, -1 meaning the current count.
    void TrimSize(int n = -1) { MakeSize(n == -1 ? count : n); }
    // Raising the count exposes uninitialised places; lowering it keeps the storage.
    void SetCount(int n) {
        if (n < 0) n = 0;
        EnsureSize(n);
        count = n;
    }

    // Element i without growing; an index outside the storage gives the scratch element.
    T& GetData(int i) { return (i >= 0 && i < allocated) ? data[i] : Scratch(); }

    // Element i; an index at or past the count first grows the array to i + 1 elements.
    T& operator[](int i) {
        if (i < 0 || i == INT_MAX) return Scratch();
        if (i >= count) {
            EnsureSize(i + 1);
            count = i + 1;
        }
        return data[i];
    }
    const T& operator[](int i) const { return (*const_cast<VArray<T>*>(this))[i]; }

    // Copies the count elements into destination, which must hold that many.
    void GetArrayCopy(T* destination) const {
        if (count > 0) std::memcpy(static_cast<void*>(destination), data, sizeof(T) * count);
    }

    bool Append(const T& v) {
        if (count == INT_MAX) return false;
        T copy = v;  // v may be an element of this array
        EnsureSize(count + 1);
        data[count++] = copy;
        return true;
    }
    void AppendArray(const T* source, int n) {
        if (n <= 0 || n > INT_MAX - count) return;
        T* copy = nullptr;
        source = Detach(source, n, copy);
        EnsureSize(count + n);
        std::memcpy(static_cast<void*>(data + count), source, sizeof(T) * n);
        count += n;
        delete[] copy;
    }

    // Before index when it is inside the array; past the end the array grows to index + 1 and
    // the places between stay uninitialised. False only for a negative index.
    bool InsertAt(const T& v, int index) { return InsertAt(1, &v, index); }
    bool InsertAt(int n, const T* source, int index) {
        if (index < 0) return false;
        if (n <= 0) return true;
        int base = index < count ? count : index;
        if (n > INT_MAX - base) return false;
        T* copy = nullptr;
        source = Detach(source, n, copy);
        EnsureSize(base + n);
        if (index < count)
            std::memmove(static_cast<void*>(data + index + n), data + index, sizeof(T) * (count - index));
        std::memcpy(static_cast<void*>(data + index), source, sizeof(T) * n);
        count = base + n;
        delete[] copy;
        return true;
    }

    // Inside the array: hands the old element back through old, stores v, true. Past the end: v
    // is stored as InsertAt does there, false. A negative index changes nothing and gives false.
    bool ReplaceAt(const T& v, int index, T* old) {
        if (index < 0) return false;
        if (index < count) {
            if (old) *old = data[index];
            data[index] = v;
            return true;
        }
        InsertAt(v, index);
        return false;
    }
    bool ReplaceAt(const T& v, int index, T& old) { return ReplaceAt(v, index, &old); }
    bool ReplaceAt(int n, const T* source, int index) {
        if (index < 0 || n < 0 || n > INT_MAX - index) return false;
        T* copy = nullptr;
        source = Detach(source, n, copy);
        if (index + n >= count) EnsureSize(index + n);
        bool inside = index < count;
        if (n > 0) std::memmove(static_cast<void*>(data + index), source, sizeof(T) * n);
        if (index + n > count) count = index + n;
        delete[] copy;
        return inside;
    }

    bool RemoveAt(int index, T* out) {
        if (index < 0 || index >= count) return false;
        if (out) *out = data[index];
        std::memmove(static_cast<void*>(data + index), data + index + 1, sizeof(T) * (count - index - 1));
        --count;
        return true;
    }
    bool RemoveAt(int index, T& out) { return RemoveAt(index, &out); }
    // Removes up to n elements from index on (the number first, the index second).
    bool RemoveAt(int n, int index) {
        if (index < 0 || index >= count) return false;
        if (n <= 0) return true;
        if (n > count - index) n = count - index;
        std::memmove(static_cast<void*>(data + index), data + index + n, sizeof(T) * (count - index - n));
        count -= n;
        return true;
    }

    // The former last element; an empty array stays empty and gives a value-initialised T.
    T Pop() {
        if (count <= 0) return T();
        return data[--count];
    }

    bool Swap(int i, int j) {
        if (i < 0 || j < 0 || i >= count || j >= count) return false;
        T t = data[i];
        data[i] = data[j];
        data[j] = t;
        return true;
    }
    void Reverse() {
        for (int i = 0, j = count - 1; i < j; ++i, --j) Swap(i, j);
    }

    void MapFunction(void (*fn)(T, void*), void* user) {
        for (int i = 0; i < count; ++i) fn(data[i], user);
    }
    void MapFunction(void (*fn)(T&, void*), void* user) {
        for (int i = 0; i < count; ++i) fn(data[i], user);
    }
    void MapFunction(void (*fn)(const T&, void*), void* user) {
        for (int i = 0; i < count; ++i) fn(data[i], user);
    }

protected:
    // Storage for exactly n places (none for n <= 0); the count is lowered to fit.
    void MakeSize(int n) {
        if (n < 0) n = 0;
        T* fresh = n > 0 ? new T[n] : nullptr;
        if (count > n) count = n;
        if (fresh && count > 0) std::memcpy(static_cast<void*>(fresh), data, sizeof(T) * count);
        delete[] data;
        data = fresh;
        allocated = n;
    }

    int count;
    int allocated;
    T* data;

private:
    // A source inside this array would not survive a reallocation: copy it out first.
    const T* Detach(const T* source, int n, T*& copy) const {
        auto a = reinterpret_cast<std::uintptr_t>(source), lo = reinterpret_cast<std::uintptr_t>(data);
        if (!data || a < lo || a >= lo + sizeof(T) * static_cast<std::size_t>(allocated)) return source;
        copy = new T[n];
        std::memcpy(static_cast<void*>(copy), source, sizeof(T) * n);
        return copy;
    }
    static int Grown(int n) {
        long long g = static_cast<long long>(n) + n / 4 + 4;
        return g > INT_MAX ? INT_MAX : static_cast<int>(g);
    }
    void CopyFrom(const VArray<T>& other) {
        if (other.count <= 0) return;
        EnsureSize(other.count);
        std::memcpy(static_cast<void*>(data), other.data, sizeof(T) * other.count);
        count = other.count;
    }
    // Target of out-of-range accesses: reset on every use so that nothing leaks between them.
    static T& Scratch() {
        static T scratch;
        scratch = T();
        return scratch;
    }
};

// The instances that cross the library's interface.
extern template class Z_API VArray<int>;
extern template class Z_API VArray<void*>;
