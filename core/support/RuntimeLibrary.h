#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace glimmet {

// A system library opened when it is first needed instead of by the loader at start, so that a
// program at rest keeps none of its memory. It is never closed: libraries such as OpenSSL leave
// exit handlers behind.
class RuntimeLibrary {
  public:
    // The library by its soname; nothing, with the loader's reason in `error`, when it cannot be
    // opened.
    static std::optional<RuntimeLibrary> open(const char* soname, std::string& error);

    // Points `function` at the named symbol; false, with the reason in `error`, when there is none.
    template <typename Function>
    bool bind(const char* name, Function*& function, std::string& error) const {
        void* const symbol = lookUp(name, error);
        // POSIX guarantees that a symbol's address converts to a function pointer.
        function = reinterpret_cast<Function*>(symbol);
        return symbol != nullptr;
    }

    // A table of a library's functions, filled once by `bindAll(library, table, error)`.
    template <typename Table>
    struct Loaded {
        std::optional<Table> table;  // nothing when the library or a function is missing
        std::string error;           // then why

        // The table; throws std::runtime_error, saying why, when there is none.
        const Table& required(std::string_view library) const {
            if (!table) {
                throw std::runtime_error("cannot open " + std::string(library) + ": " + error);
            }
            return *table;
        }
    };
    template <typename Table, typename BindAll>
    static Loaded<Table> load(const char* soname, BindAll bindAll) {
        Loaded<Table> loaded;
        const auto library = open(soname, loaded.error);
        Table table;
        if (library && bindAll(*library, table, loaded.error)) {
            loaded.table = table;
        }
        return loaded;
    }

  private:
    explicit RuntimeLibrary(void* handle) : handle_(handle) {}
    void* lookUp(const char* name, std::string& error) const;

    void* handle_;
};

}  // namespace glimmet
