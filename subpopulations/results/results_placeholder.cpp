namespace subpop {}
