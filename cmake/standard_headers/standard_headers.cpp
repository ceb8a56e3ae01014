// Nothing of its own: the target exists to compile the standard headers once
// for every product library (primer_unity).
