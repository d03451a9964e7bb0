// Saves the address book given as the argument over and over, the two lists of BookSaveLists.h in turn,
// until it is killed. Prints "saving" once the first save is done.

#include "AddressBookFile.h"
#include "BookSaveLists.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: book_save_loop FILE\n");
        return 2;
    }
    const AddressBookFile book(QString::fromLocal8Bit(argv[1]));
    const QList<BookEntry> lists[2] = {bookSaveList(0), bookSaveList(1)};
    for (int round = 1;; ++round) {
        if (!book.save(lists[round % 2]).ok())
            return 1;
        if (round == 1) {
            std::printf("saving\n");
            std::fflush(stdout);
        }
    }
}
