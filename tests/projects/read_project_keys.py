#!/usr/bin/python3
# Prints the keys of a closed project's metadata folder that start with a
# prefix, one "key hex-of-value" line each, read with plyvel: a reader of
# what the engine stored that shares none of its code.
# usage: read_project_keys.py METADATA_FOLDER PREFIX
import sys

import plyvel

database = plyvel.DB(sys.argv[1], create_if_missing=False)
try:
    for key, value in database.iterator(prefix=sys.argv[2].encode()):
        print(key.decode(), value.hex())
finally:
    database.close()
