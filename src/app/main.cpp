#include "app/application.h"

int main(int argc, char **argv) {
    return vd::runApplication(argc, argv);
}
