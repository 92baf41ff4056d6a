/* A shared library that defines nothing: put in the place of a library the programs open at run
   time, it opens but lacks every function. */
typedef int vozodaz_empty_unit;
